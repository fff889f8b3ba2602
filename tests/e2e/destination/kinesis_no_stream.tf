resource "quorvel_destination" "no_stream" {
  project_key = "shop"
  env_key     = "prod"
  name        = "No stream"
  kind        = "kinesis"
  config = {
    region   = "eu-west-1"
    role_arn = "arn:aws:iam::123456789012:role/quorvel-export"
  }
}
