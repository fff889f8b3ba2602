resource "quorvel_destination" "twin" {
  project_key = "shop"
  env_key     = "prod"
  name        = "Twin stream"
  kind        = "kinesis"
  config = {
    region      = "us-east-1"
    role_arn    = "arn:aws:iam::123456789012:role/export"
    stream_name = "twin"
  }

  lifecycle {
    create_before_destroy = true
  }
}
