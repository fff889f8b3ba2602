resource "quorvel_destination" "kinesis" {
  project_key = quorvel_project.example.key
  env_key     = quorvel_environment.staging.key
  name        = "Kinesis export"
  kind        = "kinesis"
  config = {
    region      = "us-east-1"
    role_arn    = "arn:aws:iam::123456789012:role/quorvel-export"
    stream_name = "quorvel-events"
  }
  enabled = true
}

# Give credentials through a variable (e.g. TF_VAR_segment_write_key), not in the configuration.
variable "segment_write_key" {
  type      = string
  sensitive = true
}

# Write-only settings reach the service but never the plan or the state. To rotate the key,
# change the variable and bump config_wo_version.
resource "quorvel_destination" "segment" {
  project_key = quorvel_project.example.key
  env_key     = quorvel_environment.staging.key
  name        = "Segment export"
  kind        = "segment"
  config_wo = {
    write_key = var.segment_write_key
  }
  config_wo_version = 1
  tags              = ["terraform"]
}
