resource "quorvel_destination" "lost" {
  project_key = "shop"
  env_key     = "prod"
  name        = "Lost stream"
  kind        = "kinesis"
  config = {
    region      = "us-east-1"
    role_arn    = "arn:aws:iam::123456789012:role/export"
    stream_name = "lost"
  }
  enabled = true
}
